# The Windows parts of ./dev, sourced by it: the cross toolchain and wine,
# Qt (and libusb) for mingw built once from Debian's source packages into a
# cache outside the work tree, the windows preset's build, its installer and
# dist folder, and the tests under wine.

WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 nsis googletest icoutils
  dpkg-dev xz-utils autoconf automake libtool make
  xvfb x11-utils xdotool
)

VELK_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/velk-frame-editor"

# The machine's own apt sources as deb-src entries, in a list of our own:
# deb822 files (*.sources) and one-line lists alike.
windows_source_list() {
  local out="$1"
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      awk '
        function flush() {
          if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "" && suites != "") {
            n = split(uris, u, " "); m = split(suites, s, " ")
            for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
              printf "deb-src %s%s %s %s\n", (signed != "" ? "[signed-by=" signed "] " : ""), u[i], s[j], comps
          }
          types = uris = suites = comps = signed = enabled = ""; field = ""
        }
        /^#/ { next }
        /^[ \t]*$/ { flush(); next }
        /^[ \t]/ { next }   # continuation lines (an inline key): not a path
        {
          field = tolower($1); sub(/:$/, "", field)
          $1 = ""; sub(/^[ \t]+/, ""); v = $0
          if (field == "types") types = v
          else if (field == "uris") uris = v
          else if (field == "suites") suites = v
          else if (field == "components") comps = v
          else if (field == "signed-by" && v ~ /^\//) signed = v
          else if (field == "enabled") enabled = tolower(v)
        }
        END { flush() }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -f "$f" ] || continue
      sed -n 's/^[ \t]*deb[ \t]\+/deb-src /p' "$f"
    done
  } | sort -u >"$out"
  [ -s "$out" ] || { echo "dev: no apt sources to make deb-src entries from" >&2; return 1; }
}

# apt-get with our deb-src list, lists and caches: the machine's own apt
# state is neither read for sources nor changed.
windows_apt() {
  local apt_dir="$VELK_CACHE/apt"
  apt-get -q -o Dir::Etc::sourcelist="$apt_dir/sources.list" -o Dir::Etc::sourceparts=- \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
    -o APT::Sandbox::User="$(id -un)" "$@"
}

windows_apt_update() {
  local apt_dir="$VELK_CACHE/apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  windows_source_list "$apt_dir/sources.list.new"
  mv "$apt_dir/sources.list.new" "$apt_dir/sources.list"
  windows_apt update >"$apt_dir/update.log" 2>&1 || {
    cat "$apt_dir/update.log" >&2
    echo "dev: apt-get update of the source lists failed" >&2
    return 1
  }
}

# The source package NAME at VERSION, unpacked (Debian's patches applied) in DIR.
windows_fetch_source() {
  local name="$1" version="$2" dir="$3"
  windows_apt_update
  (cd "$dir" && windows_apt source "$name=$version") >"$dir/source.log" 2>&1 || {
    tail -n 20 "$dir/source.log" >&2
    echo "dev: apt-get source $name=$version failed (log: $dir/source.log)" >&2
    return 1
  }
}
