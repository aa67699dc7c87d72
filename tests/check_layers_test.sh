#!/usr/bin/env bash
# The layer check finds every kind of fault in a small tree made of them,
# word for word as expected.txt lists them, and fails on it.
#   check_layers_test.sh <check-layers.sh> <fixture folder>
set -uo pipefail
out=$(bash "$1" "$2")
rc=$?
if [ "$rc" -ne 1 ]; then
  echo "expected exit 1 on the faulty tree, got $rc"
  exit 1
fi
diff <(printf '%s\n' "$out") "$2/expected.txt"
