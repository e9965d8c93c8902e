#!/usr/bin/env bash
# readme_commands.sh SOURCE_DIRECTORY BUILD_DIRECTORY
#
# Whether the commands README.md shows still work as written on a fresh
# clone of the repository alone. The repository's files (tracked and new,
# not ignored) are copied to a scratch folder with the build tree as its
# build/default, and every command of the README (indented lines and inline
# code that start with a program) is checked there:
# - every path into the repository exists (an output's folder, for a .png
#   or the value of --out), and no path reaches outside it (../);
# - every --option is in the program's --help, and the cheap commands that
#   only print their help are run;
# - `cmake --build --preset P --target T...` names a build preset and
#   targets of the build.
# Commands that build or run for minutes (scripts/run, scripts/test, the
# fuzzing and the sheets) are checked, not run.
set -euo pipefail
if (($# != 2)); then
  echo "usage: readme_commands.sh SOURCE_DIRECTORY BUILD_DIRECTORY" >&2
  exit 2
fi
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clone=$work/clone
mkdir -p "$clone/build"
# (A file deleted in the work tree but not yet in git is left out.)
(
  cd "$source_dir"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do if [[ -e $file || -L $file ]]; then printf '%s\0' "$file"; fi; done |
    xargs -0 cp --parents --no-dereference -t "$clone"
)
ln -s "$build_dir" "$clone/build/default"
cd "$clone"

failures=0
fail() {
  echo "README: $*" >&2
  failures=$((failures + 1))
}

# The README's commands, one a line: indented lines (continued with a
# trailing backslash) and inline code spans that begin with a program.
commands() {
  awk '
    function spans(text) {
      while (match(text, /`[^`]+`/)) { print substr(text, RSTART + 1, RLENGTH - 2); text = substr(text, RSTART + RLENGTH) }
    }
    /^    / { spans(paragraph); paragraph = ""
              line = substr($0, 5); if (pending != "") { line = pending " " line; pending = "" }
              if (line ~ /\\$/) { pending = substr(line, 1, length(line) - 1); next }
              print line; next }
    /^$/ { spans(paragraph); paragraph = ""; next }
    { paragraph = paragraph " " $0 }
    END { spans(paragraph) }
  ' README.md | grep -E '^(scripts/|tools/|build/default/|cmake |xvfb-run |taskset |export |mkdir |[A-Z_]+=\S+ +(scripts|build)/|facegen |facedraw |[a-z]+/\S*$)' || true
}

# The program a command word stands for, relative to the copy.
program_path() {
  case $1 in
    facegen) echo build/default/tools/facegen/facegen ;;
    facedraw) echo build/default/tools/facedraw/facedraw ;;
    *) echo "$1" ;;
  esac
}

# The text that lists a program's options, asked once per program.
declare -A help_cache
lists_option() {
  local program=$1 option=$2
  if [[ -z ${help_cache[$program]+set} ]]; then
    case $program in
      # scripts/run builds, then hands every argument to the application.
      scripts/run) help_cache[$program]=$(build/default/app/vesperine --help 2>&1 || true) ;;
      *) help_cache[$program]=$("$program" --help 2>&1 || true) ;;
    esac
  fi
  grep -qE -- "${option}([^[:alnum:]_-]|\$)" <<<"${help_cache[$program]}"
}

top_level=" $(ls -A | tr '\n' ' ') "
is_repository_path() {
  local first=${1%%/*}
  [[ $1 == ../* || ($1 == */* && $top_level == *" $first "*) ]]
}

check_path() {
  local command=$1 path=$2 output=$3
  if [[ $path == ../* || $path == */../* ]]; then
    fail "'$command' reaches outside the repository: $path"
  elif [[ -e $path ]]; then
    :
  elif [[ $output == 1 || $path == *.png ]] && [[ -d $(dirname "$path") ]]; then
    :
  else
    fail "'$command' names $path, which a fresh clone does not have"
  fi
}

check_cmake() {
  local command=$1
  read -r -a words <<<"$command"
  local preset="" targets=() k
  for ((k = 1; k < ${#words[@]}; k++)); do
    case ${words[k]} in
      --preset) preset=${words[k + 1]} ;;
      --target) targets=("${words[@]:k+1}") ;;
    esac
  done
  if [[ -n $preset ]] && ! grep -q "\"name\": *\"$preset\"" CMakePresets.json; then
    fail "'$command' names the preset $preset, which CMakePresets.json does not define"
  fi
  local known
  known=$(ninja -C build/default -t targets all 2>/dev/null | sed 's/:.*//')
  for target in "${targets[@]}"; do
    grep -qx "$target" <<<"$known" || fail "'$command' names the target $target, which the build does not have"
  done
}

check_command() {
  local command=$1
  read -r -a words <<<"$command"
  # Variables set before it, wrappers and their options.
  local k=0
  while ((k < ${#words[@]})); do
    case ${words[k]} in
      export | [A-Z_]*=*) ((k += 1)) ;;
      taskset) ((k += 3)) ;;
      xvfb-run) ((k += 2)) ;;
      *) break ;;
    esac
  done
  ((k < ${#words[@]})) || return 0
  local program
  program=$(program_path "${words[k]}")
  case $program in
    cmake) check_cmake "$command"; return ;;
    mkdir | cp) program="" ;;
    */*) [[ -x $program ]] || { fail "'$command' runs $program, which a fresh clone does not have"; return; } ;;
    *) return 0 ;;
  esac
  local output=0 word
  for word in "${words[@]:k+1}"; do
    word=${word//\"/}
    [[ $word == '&&' || $word == '>'* ]] && continue
    if [[ $word == --* ]]; then
      local option=${word%%=*}
      if [[ -n $program && $option != --help ]] && ! lists_option "$program" "$option"; then
        fail "'$command': $program --help does not list $option"
      fi
      [[ $option == --out ]] && output=1 || output=0
      continue
    fi
    local part
    IFS=, read -r -a parts <<<"${word#*=}"
    for part in "${parts[@]}"; do
      is_repository_path "$part" && check_path "$command" "$part" "$output"
    done
    output=0
  done
  # The cheap ones: a program that only prints its help.
  if [[ -n $program && $program != scripts/run && ${words[*]:k+1} == --help ]]; then
    "$program" --help >/dev/null 2>&1 || fail "'$command' does not run (status $?)"
  fi
}

count=0
while IFS= read -r command; do
  # A path alone (a file or folder the text points at).
  if [[ $command != *" "* ]] && is_repository_path "$command"; then
    check_path "$command" "$command" 0
  else
    check_command "$command"
  fi
  count=$((count + 1))
done < <(commands)
if ((count == 0)); then
  fail "no commands found"
fi
if ((failures > 0)); then
  echo "readme_commands: $failures of the README's commands would not work as written" >&2
  exit 1
fi
echo "readme_commands: the README's $count commands name what a fresh clone has"
