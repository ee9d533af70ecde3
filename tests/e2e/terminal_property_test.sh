#!/usr/bin/env bash
# The pane shows what the model holds: random key sequences into staredit
# and colorset under each terminal type, the pane compared with the model
# cell by cell after each (tests/e2e/terminal_property.py). SXT_SEED replays
# a run; SXT_PROPERTY_TERMS limits the terminal types.
set -u
work=$(mktemp -d "${TMPDIR:-/tmp}/sxt-property.XXXXXX")
sock="sxt-property-$$-${RANDOM}"
trap 'tmux -L "$sock" kill-server >/dev/null 2>&1; rm -rf "$work"' EXIT
python3 "$(dirname "$0")/terminal_property.py" "$SXT_BIN" "$SXT_DATA" "$work" "$sock" ${SXT_SEED:-}
