#!/usr/bin/env bash
# readme_commands.sh SOURCE_DIRECTORY BUILD_DIRECTORY
#
# Whether the commands and paths README.md and docs/building.md show still
# work as written on a fresh clone of the repository alone. The repository's
# files (tracked and new, not ignored) are copied to a scratch folder with
# the build tree as its build/default, and every command of the two texts
# (indented lines and inline code that start with a program) is checked
# there:
# - every path into the repository exists (an output's folder, for a .png
#   or the value of --out), and no path reaches outside it (../); so does
#   every file of the repository the prose names (docs/building.md);
# - every --option is in the program's --help, and the cheap commands that
#   only print their help are run;
# - `cmake --build --preset P --target T...` names a build preset and
#   targets of the build.
# Commands that build or run for minutes (scripts/run, scripts/test, the
# fuzzing and the sheets) are checked, not run.
# The paths in the user's home (~/...) are checked after a first start of
# the application in an empty home that saves a snapshot and a movie: a
# folder must be there, and so must a file, or at least its folder (a file
# the user makes, such as the services' settings).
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
  ' "$1" | grep -E '^(scripts/|tools/|build/default/|cmake |xvfb-run |taskset |export |mkdir |[A-Z_]+=\S+ +(scripts|build)/|facegen |facedraw |[a-z]+/\S*$)' || true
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

# The repository's files the prose names (docs/architecture.md,
# tests/data/astronaut.png), outside code spans too.
named_files() {
  grep -oE '(^|[ (`"])([a-z][a-z0-9_.-]*/)+[A-Za-z0-9_.-]+\.(md|txt|sh|png|jpg|plist|json)' "$1" |
    sed -E 's/^[ (`"]//' | sort -u
}

# The paths in the user's home that the text names (inline code beginning
# with "~/").
home_paths() {
  grep -oE '`~/[^` ]*`' "$1" | tr -d '`' | sort -u
}

# A first start in an empty home: a snapshot and a movie of the sample face,
# each saved to the photo folder.
home=$work/home
first_start_home() {
  local script=$work/save.txt
  mkdir -p "$home"
  cat >"$script" <<'SESSION'
wait-background
advance 1
alert-button 0
tap 52 370
advance 1
tap 45 93
advance 0.5
wait-background
advance 1
tap 160 453
advance 1
tap 74 446
wait-background
advance 0.5
alert-button 0
advance 0.5
tap 302 22
advance 1
tap 275 463
advance 0.4
tap 160 453
advance 2
tap 160 453
advance 0.5
wait-background
advance 1
tap 74 446
wait-background
advance 0.5
alert-button 0
SESSION
  if ! env -u VESPERINE_HOME -u VESPERINE_PHOTOS -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME \
    -u XDG_STATE_HOME HOME="$home" VESPERINE_BUNDLE="$build_dir/bundle" SDL_VIDEODRIVER=offscreen \
    SDL_AUDIODRIVER=dummy "$build_dir/app/vesperine" --script "$script" >"$work/session.log" 2>&1; then
    fail "the first start that saves a snapshot and a movie failed: $(tail -3 "$work/session.log")"
  fi
}

count=0
for text in README.md docs/building.md; do
  while IFS= read -r command; do
    # A path alone (a file or folder the text points at).
    if [[ $command != *" "* ]] && is_repository_path "$command"; then
      check_path "$command" "$command" 0
    else
      check_command "$command"
    fi
    count=$((count + 1))
  done < <(commands "$text")
  while IFS= read -r file; do
    is_repository_path "$file" && check_path "$text names $file" "$file" 0
  done < <(named_files "$text")
done
if ((count == 0)); then
  fail "no commands found"
fi

first_start_home
while IFS= read -r path; do
  local_path=$home/${path#\~/}
  if [[ -e $local_path ]]; then
    continue
  elif [[ $path != */ && $(basename "$path") == *.* && -d $(dirname "$local_path") ]]; then
    continue
  fi
  fail "$path is not there after a first start that saved a snapshot and a movie"
done < <(home_paths README.md)
if ((failures > 0)); then
  echo "readme_commands: $failures of the README's commands would not work as written" >&2
  exit 1
fi
echo "readme_commands: the $count commands of the README and docs/building.md name what a fresh clone has"
