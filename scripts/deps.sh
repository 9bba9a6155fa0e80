# Installs the Debian packages that building, testing and the demo need, when any is missing.
# Sourced by scripts/demo and scripts/test.

orlumo_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-tools-dev qt6-l10n-tools libgl-dev libfontconfig-dev libminizip-dev zlib1g-dev libplist-dev libssl-dev
  libboost-dev openssl
  nginx-light zip unzip libarchive-tools libplist-utils icnsutils
  xvfb xauth xdotool x11-utils imagemagick fonts-dejavu-core fonts-noto-cjk
  dbus-daemon at-spi2-core
  clang libclang-rt-14-dev
  python3 time iproute2
  curl time
)

orlumo_install_packages() {
  local missing=()
  local package
  for package in "${orlumo_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
      || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures and builds into the folder $1 with the extra CMake arguments that follow.
orlumo_build() {
  local dir="$1"
  shift
  cmake -S "$orlumo_root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)"
}

# Configures with the configure preset $1 of CMakePresets.json into the folder $2 and builds
# the targets that follow, or everything without any.
orlumo_build_preset() {
  local preset="$1" dir="$2" targets=()
  shift 2
  if [ $# -gt 0 ]; then targets=(--target "$@"); fi
  (cd "$orlumo_root" && cmake --preset "$preset" -B "$dir" >/dev/null)
  cmake --build "$dir" --parallel "$(nproc)" "${targets[@]}"
}
