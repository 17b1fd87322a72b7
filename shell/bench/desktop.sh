# Sourced by the benchmark scripts: a temporary home and a quiet session on a virtual display.
# Sets `tmp` (removed on exit) and `source` (the checkout) and defines `in_desktop COMMAND...`, which
# runs a command there with its error output dropped.
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_DATA_HOME=$tmp/home/.local/share XDG_CONFIG_HOME=$tmp/home/.config XDG_CACHE_HOME=$tmp/home/.cache
mkdir -p "$HOME"
export NO_AT_BRIDGE=1
# A session bus that starts no services: on a real desktop the portal and its friends are
# already running, and starting them here would time the bus, not the program.
cat > "$tmp/bus.conf" <<'CONF'
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
in_desktop() {
  "$source/scripts/with-xvfb.sh" -s "-screen 0 1280x800x24" \
    dbus-run-session --config-file="$tmp/bus.conf" -- "$@" 2>/dev/null
}
