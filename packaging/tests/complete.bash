#!/usr/bin/env bash
# Prints, one a line, what the completion script offers for a command line.
# Usage: complete.bash SCRIPT WORD... (the last word is the one completed,
# empty to complete a new word).
set -euo pipefail
script=$1
shift
# shellcheck source=/dev/null
source "$script"
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
_vouchline
if ((${#COMPREPLY[@]} > 0)); then printf '%s\n' "${COMPREPLY[@]}"; fi
