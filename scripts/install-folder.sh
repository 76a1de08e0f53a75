# Lays out the installed application: one folder holding the executable and
# the marker scrivane-install.json that names its version. The updater
# replaces only a folder with that marker. Sourced by scripts/install-user,
# scripts/release and the updater's end-to-end tests.

# layout_install_folder BINARY FOLDER: FOLDER must not exist yet.
layout_install_folder() {
  local binary=$1 folder=$2 version
  version=$(binary_version "$binary")
  mkdir -m 0755 "$folder"
  install -m 0755 "$binary" "$folder/scrivane"
  printf '{"product":"Scrivane","version":"%s"}\n' "$version" >"$folder/scrivane-install.json"
  chmod 0644 "$folder/scrivane-install.json"
}

# binary_version BINARY: the version it reports ("Scrivane 1.0.3" → 1.0.3).
binary_version() {
  local reported
  reported=$("$1" --version)
  if [[ ! $reported =~ ^Scrivane\ ([0-9]+\.[0-9]+\.[0-9]+[-+.0-9A-Za-z]*)$ ]]; then
    echo "$1 --version answered \"$reported\", not \"Scrivane <version>\"" >&2
    return 1
  fi
  printf '%s\n' "${BASH_REMATCH[1]}"
}

# pack_install_folder FOLDER ARCHIVE [GZIP_LEVEL]: FOLDER's contents as the
# update package, byte for byte the same for the same files: names sorted,
# owner root, times from SOURCE_DATE_EPOCH (default 0), no gzip time stamp.
pack_install_folder() {
  local folder=$1 archive=$2 level=${3:-9}
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@${SOURCE_DATE_EPOCH:-0}" --format=pax \
    --pax-option=exthdr.name=%d/PaxHeaders/%f,delete=atime,delete=ctime \
    -C "$folder" -cf - . | gzip "-$level" -n >"$archive"
}
