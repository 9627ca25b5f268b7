# The Debian 13 root that the riscv64 package of make release is built in
# (scripts/release-riscv64.sh): what scripts/debian-root.sh makes, with only
# what that build needs. Sourced, after NAME is set:
#
#   source scripts/riscv64-root.sh
#   riscv64_root      # sets root; removed again when the script ends
#
# shellcheck shell=bash
# shellcheck source=scripts/debian-root.sh
source scripts/debian-root.sh

# cmake and make, doctest (the configure step reads the tests' folder too),
# the icons' and the manual's tools, the cross compiler and qemu-user (the
# toolchain file requires it), dpkg-shlibdeps and file for cpack, and
# riscv64's Qt and X libraries. And Debian 13's lintian: the package carries
# its override for the AppStream warning only where the lintian at hand knows
# that tag (data/CMakeLists.txt), as in make test-riscv64's package test.
RELEASE_RISCV64_PACKAGES=make,cmake,doctest-dev,librsvg2-bin,gzip,dpkg-dev,file,lintian
RELEASE_RISCV64_PACKAGES+=,g++-riscv64-linux-gnu,binutils-riscv64-linux-gnu,qemu-user
RELEASE_RISCV64_PACKAGES+=,qt6-base-dev:riscv64,libgl-dev:riscv64,libxkbcommon-dev:riscv64
RELEASE_RISCV64_PACKAGES+=,libx11-dev:riscv64

riscv64_root() {
    make_bare_root trixie amd64,riscv64 "$RELEASE_RISCV64_PACKAGES"
}
