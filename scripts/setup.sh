#!/usr/bin/env bash
# Idempotent set-up of a fresh Debian 12 machine: apt packages only when missing,
# npm packages from the committed lock file only when node_modules is stale.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  qt6-webchannel-dev qtkeychain-qt6-dev
  libcurl4-openssl-dev nlohmann-json3-dev libicu-dev libgtest-dev libgmock-dev
  xvfb xauth chromium poppler-utils gnome-keyring dbus libsecret-tools
  fonts-dejavu-core nodejs npm curl ca-certificates
  # TeX engines for compiling the LaTeX export in tests: pdfLaTeX and XeLaTeX, ctex with
  # its Fandol fonts for Chinese, T2A and Russian babel for Cyrillic, ulem, and the
  # Type 1 EC fonts (cm-super) so that pdftotext reads every heading back.
  texlive-latex-base texlive-latex-recommended texlive-fonts-recommended texlive-plain-generic
  texlive-xetex texlive-lang-chinese texlive-lang-cyrillic cm-super
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  # nodejs/npm may come from elsewhere (a newer Node already on PATH)
  if [[ $p == nodejs || $p == npm ]] && command -v "${p/nodejs/node}" >/dev/null 2>&1; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing apt packages: ${missing[*]}"
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm: reinstall only when the lock file changed since the last install.
stamp=node_modules/.tova-lock-stamp
if [[ ! -f $stamp ]] || ! cmp -s package-lock.json "$stamp"; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
