#!/usr/bin/env bash
# Authenticode with osslsigncode: throw-away certificates for tests, signing, and verification against a root.
#
#   authenticode.sh root DIR [NAME]              a self-signed root: DIR/root.pem, DIR/root.key
#   authenticode.sh signer ROOT_DIR DIR SUBJECT  a code-signing certificate issued by that root, subject CN (and O)
#                                                SUBJECT: DIR/cert.pem, DIR/key.pem
#   authenticode.sh sign DIR FILE...             signs each FILE in place (SHA-256) with DIR/cert.pem, DIR/key.pem;
#                                                counter-signed by the timestamp service AUTHENTICODE_TIMESTAMP_URL
#                                                when that is set (signing fails when it cannot be reached)
#   authenticode.sh verify ROOT_DIR FILE...      each FILE carries a valid signature whose chain ends in
#                                                ROOT_DIR/root.pem
#
# The keys are unencrypted and the certificates last 7 days: they are for tests, never for a release.
set -euo pipefail

fail() {
  echo "authenticode: $*" >&2
  exit 1
}

usage() {
  sed -n '3,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 64
}

command -v osslsigncode >/dev/null || fail "osslsigncode is not installed"
command -v openssl >/dev/null || fail "openssl is not installed"

# A subject in OpenSSL's one-line form; characters that form separates are refused rather than escaped.
subject_of() {
  case $1 in
    *[/=+,\\]* | "") fail "a subject may not be empty or hold / = + , or \\: '$1'" ;;
  esac
  printf '/CN=%s/O=%s' "$1" "$1"
}

make_root() {
  local dir=$1 subject
  subject=$(subject_of "${2:-Throw-away test root}")
  mkdir -p "$dir"
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 7 -subj "$subject" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$dir/root.key" -out "$dir/root.pem" 2>/dev/null || fail "could not make the root in $dir"
}

make_signer() {
  local root=$1 dir=$2 subject
  subject=$(subject_of "$3")
  [ -f "$root/root.pem" ] && [ -f "$root/root.key" ] || fail "no root in $root (make one with: root $root)"
  mkdir -p "$dir"
  local extensions
  extensions=$(mktemp)
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=codeSigning" "subjectKeyIdentifier=hash" "authorityKeyIdentifier=keyid" >"$extensions"
  if ! openssl req -new -newkey rsa:2048 -nodes -subj "$subject" -keyout "$dir/key.pem" \
    -out "$dir/request.pem" 2>/dev/null ||
    ! openssl x509 -req -in "$dir/request.pem" -CA "$root/root.pem" -CAkey "$root/root.key" -set_serial \
      "0x$(openssl rand -hex 8)" -days 7 -sha256 -extfile "$extensions" -out "$dir/cert.pem" 2>/dev/null; then
    rm -f "$extensions"
    fail "could not make the certificate for $subject in $dir"
  fi
  rm -f "$extensions" "$dir/request.pem"
}

sign() {
  local dir=$1
  shift
  [ -f "$dir/cert.pem" ] && [ -f "$dir/key.pem" ] || fail "no certificate in $dir (make one with: signer)"
  local timestamp=()
  if [ -n "${AUTHENTICODE_TIMESTAMP_URL:-}" ]; then timestamp=(-ts "$AUTHENTICODE_TIMESTAMP_URL"); fi
  local file signed
  for file in "$@"; do
    [ -f "$file" ] || fail "no file $file"
    signed="$file.signing"
    # A file signed before gets a fresh signature instead of a second one beside the first.
    osslsigncode remove-signature -in "$file" -out "$signed" >/dev/null 2>&1 || cp "$file" "$signed"
    if ! osslsigncode sign -h sha256 -certs "$dir/cert.pem" -key "$dir/key.pem" "${timestamp[@]}" \
      -in "$signed" -out "$signed.out" >"$signed.log" 2>&1; then
      cat "$signed.log" >&2
      rm -f "$signed" "$signed.out" "$signed.log"
      fail "could not sign $file"
    fi
    mv "$signed.out" "$file"
    rm -f "$signed" "$signed.log"
  done
}

verify() {
  local root=$1
  shift
  [ -f "$root/root.pem" ] || fail "no root in $root"
  local file status=0
  for file in "$@"; do
    if ! osslsigncode verify -CAfile "$root/root.pem" -in "$file" >"$file.verify.log" 2>&1; then
      cat "$file.verify.log" >&2
      echo "authenticode: $file: no valid signature from that root" >&2
      status=1
    fi
    rm -f "$file.verify.log"
  done
  return "$status"
}

[ $# -ge 2 ] || usage
case $1 in
  root) [ $# -le 3 ] || usage; make_root "$2" "${3:-}" ;;
  signer) [ $# -eq 4 ] || usage; make_signer "$2" "$3" "$4" ;;
  sign) [ $# -ge 3 ] || usage; sign "${@:2}" ;;
  verify) [ $# -ge 3 ] || usage; verify "${@:2}" ;;
  *) usage ;;
esac
