#!/usr/bin/env bash
# Builds Quarrow for the browser: build/web/quarrow.html with its program (.js, .wasm, .data,
# named by their content's hash), manifest, icons and service worker, each beside its .br and .gz.
#
#   scripts/web.sh            installs what it needs, builds the page
#   scripts/web.sh --serve    ... then serves build/web on every network address (port 8080,
#                             or QUARROW_WEB_PORT), so a phone on the same network can open it;
#                             the compressed files go out as they are (scripts/web-serve.mjs)
#
# Everything the build writes stays under build/: emscripten's own cache and configuration,
# the source packages of SDL2, Bullet and Dear ImGui (from Debian's archive, fetched through apt
# with a private source list) and the WebAssembly builds of the first two live in
# build/web-deps/, built once.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

serve=0
for arg in "$@"; do
  case $arg in
    --serve) serve=1 ;;
    *) echo "usage: scripts/web.sh [--serve]" >&2; exit 2 ;;
  esac
done

bash scripts/setup.sh
# The browser build's own tools, here rather than in setup.sh's list so a native build does
# not pull in a compiler and a browser it never uses.
# fonttools: pyftsubset, which cuts the page's fonts down to the glyphs the game draws.
web_packages=(emscripten chromium nodejs python3 dpkg-dev fonttools)
missing=()
for p in "${web_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "web: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

deps=$root/build/web-deps
prefix=$deps/prefix
mkdir -p "$deps"

# Debian's emscripten runs its tools under node with the system's JavaScript modules, and its
# shipped configuration freezes the cache in /usr/share; ours points the cache into the build.
export NODE_PATH=/usr/share/nodejs
export EM_CONFIG=$deps/emscripten.config
if [ ! -f "$EM_CONFIG" ]; then
  grep -v '^FROZEN_CACHE' /usr/share/emscripten/.emscripten > "$EM_CONFIG.tmp"
  printf "FROZEN_CACHE = False\nCACHE = '%s'\n" "$deps/em-cache" >> "$EM_CONFIG.tmp"
  mv "$EM_CONFIG.tmp" "$EM_CONFIG"
fi

# Source packages through apt with a list of our own, so the machine's sources stay as they are.
fetch_sources() {
  local apt=$deps/apt
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$deps/src"
  cat > "$apt/sources.list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
EOF
  local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
              -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
  echo "web: fetching the source packages $* (Debian's archive, checked by apt)"
  if ! { apt-get "${opts[@]}" -q update && (cd "$deps/src" && apt-get "${opts[@]}" -q source --download-only "$@"); } \
      >"$apt/fetch.log" 2>&1; then
    cat "$apt/fetch.log" >&2
    echo "web: cannot fetch the source packages $*" >&2
    exit 1
  fi
}

build_dep() {  # name, source folder, cmake options...
  local name=$1 src=$2
  shift 2
  [ -f "$deps/$name.done" ] && return
  echo "web: building $name for WebAssembly (once)"
  rm -rf "$deps/build-$name"
  emcmake cmake -S "$src" -B "$deps/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$deps/build-$name.log"
  cmake --build "$deps/build-$name" -j "$(nproc)" >>"$deps/build-$name.log"
  cmake --install "$deps/build-$name" >>"$deps/build-$name.log"
  touch "$deps/$name.done"
}

# Dear ImGui is compiled with the page itself (cmake/Web.cmake); SDL2 and Bullet are built here.
if [ ! -f "$deps/sdl2.done" ] || [ ! -f "$deps/bullet.done" ] || ! ls -d "$deps"/src/imgui_*/ >/dev/null 2>&1; then
  if ! ls "$deps"/src/libsdl2_*.dsc "$deps"/src/bullet_*.dsc "$deps"/src/imgui_*.dsc >/dev/null 2>&1; then
    fetch_sources libsdl2 bullet imgui
  fi
  # dpkg-source checks each tarball against the signed .dsc before it unpacks.
  for dsc in "$deps"/src/libsdl2_*.dsc "$deps"/src/bullet_*.dsc "$deps"/src/imgui_*.dsc; do
    base=$(basename "$dsc" .dsc)
    [ -d "$deps/src/$base" ] || (cd "$deps/src" && dpkg-source --no-check -x "$(basename "$dsc")" "$base" >/dev/null)
  done
fi
sdl_src=$(ls -d "$deps"/src/libsdl2_*/ 2>/dev/null | head -n1 || true)
bullet_src=$(ls -d "$deps"/src/bullet_*/ 2>/dev/null | head -n1 || true)
build_dep bullet "$bullet_src" -DBUILD_SHARED_LIBS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF \
  -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_EXTRAS=OFF -DBUILD_PYBULLET=OFF \
  -DBUILD_BULLET3=OFF -DINSTALL_LIBS=ON -DINSTALL_CMAKE_FILES=OFF
build_dep sdl2 "$sdl_src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF

cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"

node scripts/web-page.mjs build/web-build/page src/app/web build/web
page=build/web

if [ $serve -eq 1 ]; then
  port=${QUARROW_WEB_PORT:-8080}
  echo "web: serving $page on port $port; on a phone on this network open http://<this machine's address>:$port/quarrow.html"
  for address in $(hostname -I 2>/dev/null || true); do
    case $address in *:*) address="[$address]" ;; esac   # an IPv6 address goes in brackets
    echo "web:   http://$address:$port/quarrow.html"
  done
  exec node scripts/web-serve.mjs "$page" "$port"
fi
