#!/bin/sh
# validate.sh CHECKER DUMP PLUGIN OUTPUT: writes the plug-in's API document
# with DUMP into OUTPUT and checks it with CHECKER, one of the OpenAPI tools
# scripts/install-deps installs from npm:
#   swagger-cli  the format's validator
#   redocly      a linter, with the rules of redocly.yaml beside this script
set -eu
checker=$1 dump=$2 plugin=$3 output=$4
if ! command -v "$checker" >/dev/null 2>&1; then
  echo "$checker is missing: run scripts/install-deps default" >&2
  exit 1
fi
"$dump" "$plugin" >"$output"
case $checker in
  swagger-cli) swagger-cli validate "$output" ;;
  redocly)
    # No usage report and no update check: the test runs offline.
    REDOCLY_TELEMETRY=off REDOCLY_SUPPRESS_UPDATE_NOTICE=true \
      redocly lint --config "$(dirname "$0")/redocly.yaml" --format stylish "$output" ;;
  *)
    echo "validate.sh: unknown checker $checker" >&2
    exit 2 ;;
esac
