#!/usr/bin/env bash
# The build accepts this compiler's long double and refuses one of 53 bits
# (g++ -mlong-double-64, as MSVC's is) with its message.
#   check_long_double_test.sh <fixture folder> <work folder>
set -uo pipefail
fixture=$1 work=$2
rm -rf "$work"
if ! cmake -S "$fixture" -B "$work/native" >"$work.native.log" 2>&1; then
  echo "the native long double was refused:"; cat "$work.native.log"; exit 1
fi
if cmake -S "$fixture" -B "$work/short" -DCMAKE_CXX_FLAGS=-mlong-double-64 >"$work.short.log" 2>&1; then
  echo "a 53-bit long double was accepted"; exit 1
fi
grep -q "is not the x87 80-bit type" "$work.short.log" || { cat "$work.short.log"; exit 1; }
