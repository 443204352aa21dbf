#!/usr/bin/env bash
# Makes an installed copy in its own folder (e.g. ~/.local/opt/ruvelozibo) known to the desktop:
# a desktop entry that starts its bin/ruvelozibo, and its icons linked into the user's icon theme.
# Updates replace the folder in place, so the entry and the links stay valid.
set -euo pipefail
prefix=$1
[[ -f $prefix/.ruvelozibo-app ]] || { echo "link-desktop: $prefix is not the program's own folder; nothing linked"; exit 0; }
data=${XDG_DATA_HOME:-$HOME/.local/share}
id=com.tarnwick.ruvelozibo
mkdir -p "$data/applications"
# The entry's Exec names the absolute path; desktop entries quote it with double quotes.
exec_path=$(printf '%s' "$prefix/bin/ruvelozibo" | sed 's/[\\"`$]/\\&/g')
sed "s|^Exec=.*|Exec=\"$exec_path\"|" "$prefix/share/applications/$id.desktop" > "$data/applications/$id.desktop.tmp"
mv "$data/applications/$id.desktop.tmp" "$data/applications/$id.desktop"
for size in 32x32 128x128 256x256; do
  icon=$prefix/share/icons/hicolor/$size/apps/$id.png
  [[ -f $icon ]] || continue
  mkdir -p "$data/icons/hicolor/$size/apps"
  ln -sfn "$icon" "$data/icons/hicolor/$size/apps/$id.png"
done
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" || true
echo "link-desktop: $data/applications/$id.desktop starts $prefix/bin/ruvelozibo"
