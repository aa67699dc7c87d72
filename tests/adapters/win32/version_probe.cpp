// A program that only carries (or lacks) a version resource.
int main() { return 0; }
