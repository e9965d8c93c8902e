# Sourced by the scripts that run the build's programs (bundle_twice, the
# sheets): checks that what a script needs is there before it starts, and
# says what to do when it is not.

# require_built SCRIPT BUILD_DIRECTORY PATH...: exits with 2 naming the
# first of the PATHs (relative to the build folder) that is missing.
require_built() {
  local script=$1 build=$2 path
  shift 2
  if [[ ! -d $build ]]; then
    echo "$script: there is no build folder $build; make it with: cmake --preset default && cmake --build --preset default" >&2
    exit 2
  fi
  for path in "$@"; do
    if [[ ! -e $build/$path ]]; then
      echo "$script: $build is no build folder with $path (no $build/$path); build it first: cmake --build --preset default" >&2
      exit 2
    fi
  done
}

# require_output_folder SCRIPT OUT: exits with 2 when the folder OUT is to
# be written into does not exist.
require_output_folder() {
  local folder
  folder=$(dirname "$2")
  if [[ ! -d $folder ]]; then
    echo "$1: cannot write $2: its folder $folder does not exist" >&2
    exit 2
  fi
}
