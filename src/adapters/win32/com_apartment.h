#pragma once
// COM as a single-threaded apartment on the calling thread (the user-interface
// thread) for the life of the object; uninitialised again only when this
// object's initialisation counted.

namespace chanspect::win32 {

class ComApartment {
 public:
  ComApartment() noexcept;
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // False when the thread was already in a multithreaded apartment; COM
  // calls still work there, from this thread.
  bool ok() const noexcept { return initialised_; }

 private:
  bool initialised_ = false;
};

}  // namespace chanspect::win32
