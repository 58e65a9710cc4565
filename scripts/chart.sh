#!/usr/bin/env bash
# Installs what the chart needs (python3-matplotlib) if it is missing, then
# draws the bar chart of result files: scripts/chart.sh -o chart.png FILE...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" chart >&2
# Debian's own Python, the one python3-matplotlib is installed for (another
# python3 may come first on PATH).
exec /usr/bin/python3 "$root/scripts/chart.py" "$@"
