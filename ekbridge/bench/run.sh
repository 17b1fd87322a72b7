#!/bin/sh
# Benchmarks ekbridge on a store of 10,000 reminders next to todoman.
# Usage: ekbridge/bench/run.sh PATH-TO-EKBRIDGE
#    or: ekbridge/bench/run.sh BUILD-DIR   (uses BUILD-DIR/ekbridge/ekbridge)
set -eu
if [ "$#" -lt 1 ]; then
    echo "usage: $0 PATH-TO-EKBRIDGE|BUILD-DIR" >&2
    exit 2
fi
program=$1
if [ -d "$program" ]; then program=$program/ekbridge/ekbridge; fi
if [ ! -f "$program" ] || [ ! -x "$program" ]; then
    echo "$0: no ekbridge program at $program" >&2
    exit 2
fi
# todoman is a Debian Python program; the system interpreter is the one it
# is installed for.
if [ -x /usr/bin/python3 ]; then python=/usr/bin/python3; else python=python3; fi
exec "$python" "$(dirname "$0")/bench.py" "$program"
