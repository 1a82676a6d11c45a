#!/bin/sh
# Passes when the shared library $1 exports exactly one defined dynamic symbol,
# the plug-in's entry point.
set -eu
symbols=$(nm -D --defined-only "$1" | awk 'NF >= 3 { print $3 }')
if [ "$symbols" != "load_qel_account_verification" ]; then
  echo "unexpected exported symbols of $1:" >&2
  echo "$symbols" >&2
  exit 1
fi
