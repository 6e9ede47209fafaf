#!/usr/bin/env bash
# The lookup's bash completion: titles that begin with the word typed, and options.
# Usage: completion.sh COMPLETION_FILE LOOKUP_DIR
set -uo pipefail
source "$1"
PATH=$2:$PATH
fail=0
expect() { # word, then what must be among the completions
  COMP_WORDS=(orrindal-lookup "$1"); COMP_CWORD=1; COMPREPLY=()
  _orrindal_lookup
  local found=0 c
  for c in "${COMPREPLY[@]}"; do
    [[ $c == "$1"* ]] || { echo "FAIL: $c does not begin with $1"; fail=1; }
    [[ $c == "$2" ]] && found=1
  done
  ((found)) || { echo "FAIL: $1 does not complete to $2 (${COMPREPLY[*]})"; fail=1; }
}
expect 蛇咬 蛇咬手
expect 掉 掉牙
expect --ex --exact
# A word that only finds held titles completes to nothing, and a filler word too.
COMP_WORDS=(orrindal-lookup 梦见); COMP_CWORD=1; COMPREPLY=(); _orrindal_lookup
((${#COMPREPLY[@]} == 0)) || { echo "FAIL: 梦见 completes to ${COMPREPLY[*]}"; fail=1; }
exit $fail
