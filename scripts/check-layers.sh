#!/usr/bin/env bash
# Holds the source tree to its layering: the folders are the layers and
# includes point down.
#   src/core/     the standard library only: no Qt, no OS or other header;
#                 inside it common <- passport <- opc <- project, trend
#                 (project and trend do not include each other)
#   src/adapters/ core and adapters
#   src/gui/      core and gui
#   src/app/      anything; main.cpp holds no #if: what differs between
#                 platforms lives in adapters/
# Usage: scripts/check-layers.sh [ROOT]   (ROOT holds src/; default: this repository)
# Prints one line per fault and exits 1 when there is any.
set -uo pipefail

root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
src="$root/src"
if [ ! -d "$src" ]; then
  echo "check-layers: no src/ folder in $root" >&2
  exit 2
fi

# The C++20 standard library and the C headers it carries.
std_headers=" algorithm any array atomic barrier bit bitset charconv chrono codecvt compare
complex concepts condition_variable coroutine deque exception execution expected filesystem
format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric
optional ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
source_location span sstream stack stdexcept stop_token streambuf string string_view
syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
unordered_set utility valarray variant vector version cassert cctype cerrno cfenv cfloat
cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib
cstring ctime cuchar cwchar cwctype "
std_headers=" $(echo $std_headers) "

# Rank of a core sub-layer; project and trend share a rank and may not meet.
core_rank() {
  case $1 in
    common) echo 0 ;;
    passport) echo 1 ;;
    opc) echo 2 ;;
    project | trend) echo 3 ;;
    *) echo -1 ;;
  esac
}

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  layer=${rel%%/*}
  sub=""
  if [ "$layer" = core ]; then
    sub=${rel#core/}
    sub=${sub%%/*}
  fi

  lineno=0
  while IFS= read -r line || [ -n "$line" ]; do
    lineno=$((lineno + 1))
    where="src/$rel:$lineno"

    if [ "$rel" = app/main.cpp ] && [[ $line =~ ^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif)([^a-z]|$) ]]; then
      fault "$where: #${BASH_REMATCH[1]} in main.cpp; platform differences belong in src/adapters"
    fi

    if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      if [ "$layer" = core ] && [[ $std_headers != *" $header "* ]]; then
        fault "$where: <$header> in the core, which uses the standard library only"
      fi
    elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      header=${BASH_REMATCH[1]}
      target=${header%%/*}
      # A bare name is a neighbour in the same folder.
      [ "$target" = "$header" ] && continue
      case $layer in
        core)
          if [ "$target" != core ]; then
            fault "$where: \"$header\" points up out of the core"
            continue
          fi
          tsub=${header#core/}
          tsub=${tsub%%/*}
          from=$(core_rank "$sub")
          to=$(core_rank "$tsub")
          if [ "$to" -lt 0 ] || [ "$from" -lt 0 ]; then
            fault "$where: \"$header\": core/$sub and core/$tsub are not layers of the core"
          elif [ "$tsub" != "$sub" ] && [ "$to" -ge "$from" ]; then
            fault "$where: \"$header\" points from core/$sub up or across to core/$tsub"
          fi
          ;;
        adapters | gui)
          if [ "$target" != core ] && [ "$target" != "$layer" ]; then
            fault "$where: \"$header\": $layer includes core and $layer only"
          fi
          ;;
        app) ;;
        *)
          fault "$where: src/$layer is not a layer (core, adapters, gui, app)"
          ;;
      esac
    fi
  done <"$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) -print0 | sort -z)

if [ "$faults" -ne 0 ]; then
  echo "check-layers: $faults fault(s)"
  exit 1
fi
echo "check-layers: the includes point down"
