#!/usr/bin/env bash
# tool_messages.sh SOURCE_DIRECTORY BUILD_DIRECTORY
#
# The developer commands as a newcomer meets them: each one's --help prints
# its use and ends with 0, and a wrong option, a bad value or a missing
# folder is refused at once with a message that names it (nothing is
# installed, configured or built for it). One row a case: the exit status,
# a text the output must hold, the command.
set -uo pipefail
if (($# != 2)); then
  echo "usage: tool_messages.sh SOURCE_DIRECTORY BUILD_DIRECTORY" >&2
  exit 2
fi
source_dir=$(realpath "$1")
build=$(realpath "$2")
cd "$source_dir" || exit 1
missing=/nonexistent/folder
mkres=$build/tools/mkres/mkres
mksample=$build/tools/mksample/mksample

# status | the output holds | command
cases=(
  "0|scripts/install-deps --bench|scripts/install-deps --help"
  "2|unknown option --bogus|scripts/install-deps --bogus"
  "0|scripts/run [OPTION...]|env -u DISPLAY -u WAYLAND_DISPLAY scripts/run -h"
  "2|unknown option --bogus|scripts/run --bogus"
  "2|--scale needs a value|scripts/run --scale"
  "2|unexpected argument stray|scripts/run stray"
  "0|scripts/check-format --fix|scripts/check-format --help"
  "2|unknown option --bogus|scripts/check-format --bogus"
  "0|scripts/tsan --jobs 3|scripts/tsan --help"
  "2|--jobs needs a whole number of jobs, not ''|scripts/tsan --jobs"
  "2|--jobs needs a whole number of jobs, not 'x'|scripts/tsan --jobs x"
  "2|no test binary bogus_tests|scripts/tsan bogus_tests"
  "2|unknown option --bogus|scripts/tsan --bogus"
  "0|scripts/fuzz --minutes 60|scripts/fuzz --help"
  "2|unknown option --bogus|scripts/fuzz --bogus"
  "2|--seconds needs a whole number|scripts/fuzz --seconds x"
  "0|scripts/test --help|scripts/test --help"
  "2|unknown argument --bogus|scripts/test --bogus"
  "0|mkres sheet OUT.png|$mkres --help"
  "2|usage: mkres engine|$mkres bogus"
  "2|--scale takes a whole number of at least 1, not abc|$mkres sheet $build/sheet.png --scale abc a.png"
  "2|--crop takes X,Y,W,H (four whole numbers), not 1,2|$mkres sheet $build/sheet.png --crop 1,2 a.png"
  "2|unknown option --bogus|$mkres sheet $build/sheet.png --bogus 1 a.png"
  "0|usage: mksample BUNDLE_DIRECTORY PHOTO WORK_DIRECTORY|$mksample --help"
  "2|usage: mksample|$mksample one"
  "0|looks_sheet BUILD_DIRECTORY OUT.png|tools/mkres/looks_sheet --help"
  "2|there is no build folder $missing|tools/mkres/looks_sheet $missing out.png"
  "2|cannot write $missing/out.png: its folder $missing does not exist|tools/mkres/looks_sheet $build $missing/out.png"
  "0|expression_sheet BUILD_DIRECTORY OUT.png|tools/mkres/expression_sheet --help"
  "2|there is no build folder $missing|tools/mkres/expression_sheet $missing out.png"
  "2|there is no item folder $missing|tools/mkres/expression_sheet $build $build/sheet.png $missing"
  "0|make_sound RECIPE OUTPUT_DIRECTORY|tools/mkres/make_sound --help"
  "2|cannot read the recipe $missing/r.sh: no such file|tools/mkres/make_sound $missing/r.sh $build/sounds"
  "2|cannot read the recipe resources/sounds: it is a folder|tools/mkres/make_sound resources/sounds $build/sounds"
  "0|bundle_twice BUILD_DIRECTORY|tools/mkres/bundle_twice --help"
  "2|there is no build folder $missing|tools/mkres/bundle_twice $missing"
)

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r status text command <<<"$row"
  read -r -a words <<<"$command"
  output=$(timeout 60 "${words[@]}" </dev/null 2>&1)
  got=$?
  if ((got != status)) || [[ $output != *"$text"* ]]; then
    echo "FAILED: $command: status $got (expected $status), output:" >&2
    head -5 <<<"$output" | sed 's/^/  /' >&2
    echo "  (expected it to hold: $text)" >&2
    failures=$((failures + 1))
  fi
done

# scripts/run checks the application's options itself before building:
# every option the application lists must be one scripts/run knows.
run_help=$(scripts/run --help 2>&1)
app_help=$("$build/app/vesperine" --help 2>&1)
for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$app_help" | sort -u); do
  if [[ $run_help != *"$option"* ]]; then
    echo "FAILED: scripts/run --help does not list the application's option $option" >&2
    failures=$((failures + 1))
  fi
done

if ((failures)); then
  echo "tool_messages: $failures of ${#cases[@]} cases failed" >&2
  exit 1
fi
echo "tool_messages: ${#cases[@]} commands answered as expected"
