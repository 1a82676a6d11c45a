#!/bin/sh
# validate.sh DUMP PLUGIN OUTPUT: writes the plug-in's API document with DUMP
# into OUTPUT and checks it with an OpenAPI validator.
set -eu
dump=$1 plugin=$2 output=$3
if ! command -v swagger-cli >/dev/null 2>&1; then
  echo "swagger-cli is missing: run scripts/install-deps default" >&2
  exit 1
fi
"$dump" "$plugin" >"$output"
swagger-cli validate "$output"
