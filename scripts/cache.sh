# Sourced by the test scripts: entries of the development cache that neither
# a killed run nor two runs at once can spoil, as scripts/cache-entry.js
# makes them for the Node.js scripts.
#
#   cached FOLDER WHAT ARGS...
#
# runs `fetch_WHAT SCRATCH ARGS...`, which leaves the entry in SCRATCH/result,
# and renames that to FOLDER once the fetch has succeeded: a folder that
# exists is whole. A lock beside the folder (flock, so that it ends with its
# holder) lets one run fill it while another waits and then takes it. What
# the fetch prints goes to standard error, so that a function that prints a
# result can call this inside $(...).
cached() {
  local folder=$1 what=$2 scratch status=0 lock
  shift 2
  [[ -e $folder ]] && return 0
  mkdir -p "$(dirname "$folder")"
  exec {lock}>"$folder.lock"
  flock "$lock"
  if [[ ! -e $folder ]]; then
    # Scratch folders that a killed run left: with the lock held, nobody else is filling one.
    rm -rf "$folder".partial-*
    scratch=$(mktemp -d "$folder.partial-XXXXXX")
    "fetch_$what" "$scratch" "$@" >&2 && mv "$scratch/result" "$folder" || status=1
    rm -rf "$scratch"
  fi
  exec {lock}>&-
  return $status
}
