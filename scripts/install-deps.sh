#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the tools need.
set -euo pipefail
packages=(
  build-essential cmake pkg-config       # the compiler and the build
  libgtest-dev libgmock-dev              # unit tests
  libbenchmark-dev                       # benchmarks
  clang libclang-rt-14-dev               # libFuzzer targets
  clang-format
  libtomlplusplus-dev                    # the issue builder's manifest (TOML)
  libpng-dev zlib1g-dev                  # PNG pictures of the screen
  console-data                           # the CP437 8x16 VGA font for the pictures
  libvterm-dev                           # terminal emulation in the renderer's tests
  libncurses-dev                         # terminfo for the terminal host; the benchmark's comparison
  ncurses-term                           # xterm-direct, the benchmark's direct-colour ncurses
  libsdl2-dev                            # the window host: window, events, presentation
  libx11-dev                             # the window tests: the close button's message
  xvfb xdotool imagemagick               # the window tests and the terminal matrix: an X
                                         # server, keys, screenshots
  libxtst6                               # the terminal matrix: held keys through XTEST
  libgif-dev                             # the simulator's GIF recordings
  nlohmann-json3-dev                     # reading asciicast recordings in the tests
  asciinema                              # replaying them in the tests (asciinema cat)
  man-db groff-base                      # checking the manual pages (man -l)
  desktop-file-utils shared-mime-info    # checking the desktop entry and the file type
  emscripten node-acorn                  # the browser reader (WebAssembly); emcc's JS passes
  chromium firefox-esr nodejs            # the browser tests: headless Chromium and Firefox driven
                                         # from node
  python3                                # the terminal matrix's driver (standard library only)
  qemu-system-x86 linux-image-amd64      # the console test: Debian's kernel on a VGA in QEMU,
  busybox-static kbd cpio                # an initramfs with busybox and kbd's console tools
  fonts-dejavu-core                      # the matrix's TrueType font, with the block characters
  xterm kitty alacritty rxvt-unicode     # the terminals the matrix runs the reader in
  stterm lxterminal tmux
  konsole qterminal screen mlterm xfce4-terminal
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm installs the browser tests' node packages (pinned by tests/browser/package-lock.json);
# a node.js from elsewhere brings its own npm, which Debian's npm package would conflict with.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
