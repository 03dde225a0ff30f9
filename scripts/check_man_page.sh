#!/usr/bin/env bash
# Fails when the CLI offers a subcommand or option that its man page does not
# mention: scripts/check_man_page.sh PATH/TO/dravon docs/dravon.1
set -euo pipefail
cli=$1
page=$2
# The page as plain words: roff's escaped hyphens become hyphens.
text=$(sed 's/\\-/-/g' "$page")
missing=0
subcommands=$("$cli" --help | awk '/^Subcommands:/ {on = 1; next} on && NF {print $1}')
[[ -n "$subcommands" ]] || { echo "no subcommands in '$cli --help'" >&2; exit 1; }
for sub in $subcommands; do
  grep -q "^\.SS \"$sub\"" <<<"$text" || { echo "man page has no section for '$sub'" >&2; missing=1; }
  for option in $("$cli" "$sub" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    [[ "$option" == --help ]] && continue
    grep -q -- "$option" <<<"$text" || { echo "man page does not mention '$sub $option'" >&2; missing=1; }
  done
done
for option in $("$cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "$option" <<<"$text" || { echo "man page does not mention '$option'" >&2; missing=1; }
done
exit $missing
