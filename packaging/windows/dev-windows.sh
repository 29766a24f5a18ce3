# The Windows parts of ./dev, sourced by it: the cross toolchain and wine,
# Qt for mingw built once from Debian's source packages into a
# cache outside the work tree, the windows preset's build, its installer and
# dist folder, and the tests under wine.

WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 fonts-wine nsis googletest icoutils
  dpkg-dev xz-utils make patch
  xvfb x11-utils xdotool socat
)

# A relative XDG_CACHE_HOME counts as none, as the XDG rule says.
case "${XDG_CACHE_HOME:-}" in
  /*) VELK_CACHE="$XDG_CACHE_HOME/velk-frame-editor" ;;
  *) VELK_CACHE="$HOME/.cache/velk-frame-editor" ;;
esac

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
  windows_source_list "$apt_dir/sources.list.new" || return 1
  mv "$apt_dir/sources.list.new" "$apt_dir/sources.list" || return 1
  windows_apt update >"$apt_dir/update.log" 2>&1 || {
    cat "$apt_dir/update.log" >&2
    echo "dev: apt-get update of the source lists failed" >&2
    return 1
  }
}

# The source package NAME at VERSION, unpacked (Debian's patches applied) in DIR.
windows_fetch_source() {
  local name="$1" version="$2" dir="$3"
  windows_apt_update || return 1
  (cd "$dir" && windows_apt source "$name=$version") >"$dir/source.log" 2>&1 || {
    tail -n 20 "$dir/source.log" >&2
    echo "dev: apt-get source $name=$version failed (log: $dir/source.log)" >&2
    return 1
  }
}

# Qt's configuration for mingw: shared, release, Core, Gui, Widgets and Test
# (the GUI tests) only, third-party libraries from Qt's own tree.
QT_WINDOWS_OPTIONS=(
  -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no
  # the dfsg tarball has no wintab; without direct2d, qwindows.dll links only
  # with directwrite3 off too
  -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_zstd=OFF
)

# The cache entry of a source package built for mingw: its version (that of
# the host's package, whose tools the cross build runs) and a digest of the
# recipe and the compiler, so a changed recipe builds anew.
windows_cache_dir() {
  local name="$1" version="$2"
  shift 2
  local digest
  digest="$(printf '%s\n' "$@" "$(x86_64-w64-mingw32-g++-posix -dumpfullversion)" |
    sha256sum | cut -c1-10)"
  echo "$VELK_CACHE/$name-${version//[:~]/_}-mingw64-$digest"
}

host_version() { dpkg-query -W -f='${Version}' "$1"; }

# Runs a long build step with its output in LOG, telling how far it is every
# minute (the last line that looks like "[N/M]" or the last line).
windows_logged() {
  local log="$1"
  shift
  "$@" >>"$log" 2>&1 &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    for _ in $(seq 60); do kill -0 "$pid" 2>/dev/null || break; sleep 1; done
    kill -0 "$pid" 2>/dev/null &&
      echo "dev:   ... $(grep -o '^\[[0-9]*/[0-9]*\]' "$log" | tail -n 1 || true)"
  done
  wait "$pid"
}

# windows_cached NAME VERSION BUILD_FUNCTION RECIPE...: the cache entry,
# built by BUILD_FUNCTION WORK_DIR FINAL_DIR LOG when missing. The function
# installs into WORK_DIR/stage/FINAL_DIR (DESTDIR); the entry appears only
# when it succeeded, by one rename, so an interrupted build is never reused.
windows_cached() {
  local name="$1" version="$2" build_fn="$3"
  shift 3
  local final
  final="$(windows_cache_dir "$name" "$version" "$@")"
  [ -d "$final" ] && { echo "$final"; return 0; }
  mkdir -p "$VELK_CACHE"
  (
    flock 9
    [ -d "$final" ] && exit 0
    # Left by a build that was stopped: nobody else builds while we hold the lock.
    rm -rf "$VELK_CACHE/.$name-build."*
    local work log
    work="$(mktemp -d "$VELK_CACHE/.$name-build.XXXXXX")" || exit 1
    log="$final.log"
    : >"$log"
    echo "dev: building $name $version for Windows once (log: $log)" >&2
    local started=$SECONDS
    if ! "$build_fn" "$work" "$final" "$log" >&2; then
      tail -n 30 "$log" >&2
      echo "dev: building $name for Windows failed; the log: $log" >&2
      rm -rf "$work"
      exit 1
    fi
    mv -T "$work/stage$final" "$final" || exit 1
    rm -rf "$work"
    echo "dev: $name for Windows built in $((SECONDS - started)) s: $final" >&2
  ) 9>"$VELK_CACHE/$name.lock" || return 1
  echo "$final"
}

# Our changes to a source package: packaging/windows/SOURCE-*.patch, applied
# on top of Debian's patches. They ship beside the source packages
# (windows_keep_sources), and NOTICE.txt names them.
windows_patches() { { compgen -G "packaging/windows/$1-*.patch" || true; } | LC_ALL=C sort; }

windows_build_qt() {
  local work="$1" final="$2" log="$3" root
  root="$(pwd)"
  windows_fetch_source qt6-base "$(host_version qt6-base-dev)" "$work" || return 1
  local src patch
  src="$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*')"
  for patch in $(windows_patches qt6-base); do
    patch -d "$src" -p1 --forward --batch <"$root/$patch" >>"$log" 2>&1 ||
      { echo "dev: $patch does not apply to Qt's source" >&2; return 1; }
  done
  echo "dev:   configuring Qt" >&2
  cmake -G Ninja -S "$src" -B "$work/build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$final" "${QT_WINDOWS_OPTIONS[@]}" >>"$log" 2>&1 || return 1
  echo "dev:   compiling Qt with $(nproc) jobs (some minutes)" >&2
  windows_logged "$log" cmake --build "$work/build" -- -j"$(nproc)" || return 1
  DESTDIR="$work/stage" cmake --install "$work/build" >>"$log" 2>&1
}

windows_qt_prefix() {
  windows_cached qt6-base "$(host_version qt6-base-dev)" windows_build_qt \
    "${QT_WINDOWS_OPTIONS[@]}" "$(declare -f windows_build_qt)" "$(windows_patches qt6-base | xargs -r cat)"
}

# The Debian source packages that build/windows/shipped-sources.txt names
# (NAME=VERSION a line, written by the install: the LGPL libraries dist/
# holds), kept in build/windows/sources/ to ship beside the installer.
# Downloaded once into the cache.
windows_keep_sources() {
  local list=build/windows/shipped-sources.txt dest=build/windows/sources
  rm -rf "$dest"
  mkdir -p "$dest"
  local entry
  while read -r entry; do
    [ -n "$entry" ] || continue
    local store="$VELK_CACHE/sources/${entry//[:~]/_}"
    if [ ! -f "$store/complete" ]; then
      rm -rf "$store"
      mkdir -p "$store"
      windows_apt_update || return 1
      (cd "$store" && windows_apt source --download-only "$entry") >"$store/source.log" 2>&1 || {
        tail -n 20 "$store/source.log" >&2
        echo "dev: apt-get source --download-only $entry failed" >&2
        return 1
      }
      : >"$store/complete"
    fi
    find "$store" -maxdepth 1 -type f ! -name complete ! -name source.log -exec cp -p {} "$dest/" \;
    windows_patches "${entry%%=*}" | xargs -r cp -t "$dest/" || return 1
  done <"$list"
  ls "$dest"/*.dsc >/dev/null 2>&1 || [ ! -s "$list" ] ||
    { echo "dev: no source package kept in $dest" >&2; return 1; }
}

# The time stamp of what the packaging makes (the PE headers that strip
# writes, CPack's archives): the last commit's time, so two builds of one
# commit give the same bytes.
changelog_epoch() {
  date -d "$(sed -n 's/^ -- .*>  //p' packaging/changelog | head -n1)" +%s
}
export_source_date() {
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || true)"
    [ -n "$SOURCE_DATE_EPOCH" ] || SOURCE_DATE_EPOCH="$(changelog_epoch)"
    export SOURCE_DATE_EPOCH
  fi
}
# Compiles without the commit's time: rcc would stamp the resources with it
# (or with the files' times), and a warm build of a later commit would keep
# the older stamp. The stamp is the changelog's date instead.
reproducible_build() {
  env -u SOURCE_DATE_EPOCH QT_RCC_SOURCE_DATE_OVERRIDE="$(changelog_epoch)" "$@"
}

# ./dev windows: the windows preset's build with Qt from the cache,
# then build/windows/dist/ (the programs with the DLLs and plugins they load)
# and the installer build/windows/velk-frame-editor-VERSION-win64.exe.
windows_build() {
  install_missing "${PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
  export_source_date
  local qt
  qt="$(windows_qt_prefix)" || return 1
  # Another cache entry: configure afresh, not with the old entry's paths.
  local cache=build/windows/CMakeCache.txt
  if [ -f "$cache" ] && ! grep -qxF "VELK_QT_PREFIX:PATH=$qt" "$cache"; then
    rm -f "$cache"
  fi
  cmake --preset windows -DVELK_QT_PREFIX:PATH="$qt" >/dev/null
  reproducible_build cmake --build --preset windows -- -j"$(nproc)"
  rm -rf build/windows/dist
  cmake --install build/windows --prefix build/windows/dist --strip >build/windows/dist-install.log ||
    { cat build/windows/dist-install.log >&2; return 1; }
  (cd build/windows && cpack -G NSIS --config CPackConfig.cmake >cpack.log) ||
    { cat build/windows/cpack.log >&2; return 1; }
  windows_keep_sources || return 1
  echo "dev: build/windows/dist/, $(ls build/windows/velk-frame-editor-*-win64.exe) and build/windows/sources/"
}

# ./dev test --windows [CTEST ARGS]: both builds, then the windows tree's
# ctest in a fresh wine prefix on an X display of its own (Xvfb): wine's
# desktop keeps the display of the session's first program, so the whole run
# shares one. Prefix and display go away at the end.
windows_test() {
  windows_build
  build
  local run
  run="$(mktemp -d "${TMPDIR:-/tmp}/velk-wine.XXXXXX")"
  export WINEPREFIX="$run/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$run/display" >/dev/null 2>&1 &
  local xvfb=$!
  trap 'wineserver -k 2>/dev/null || true; kill '"$xvfb"' 2>/dev/null || true; rm -rf "'"$run"'"' EXIT
  for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.1; done
  [ -s "$run/display" ] || { echo "dev: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(cat "$run/display")"
  echo "dev: a fresh wine prefix in $WINEPREFIX, X display $DISPLAY"
  # wine-run makes the prefix; its server then stays for the whole run.
  local started=$SECONDS
  tests/windows/wine-run --bare cmd /c exit 0 </dev/null >/dev/null 2>&1
  wineserver -p </dev/null >/dev/null 2>&1 || true
  echo "dev: wine prefix ready in $((SECONDS - started)) s"
  ctest --preset windows "$@"
}
