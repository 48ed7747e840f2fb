#!/usr/bin/env bash
# A 256 MiB update package served on loopback: its transfer into memory as an update flow does
# it, against curl fetching the same URL to nowhere, both timed as whole processes; download and
# verification together (the pipeline) against the larger of curl's transfer and libsodium's own
# hash and verification of the same bytes in memory, the least the two overlapped could take;
# verification of the package in memory against libsodium's; and the download's peak memory
# against the package size, with a content-length and without (chunked).
# Usage: run.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
bench="$build/bench/update_download/bench_update_download"
rounds=${ROUNDS:-7}
size_mib=${SIZE_MIB:-256}
work=$(mktemp -d /tmp/tarvuno-bench-update-XXXXXX)
server=""
cleanup() { [[ -n "$server" ]] && kill "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/package.msi"
minisign -G -W -f -p "$work/key.pub" -s "$work/key.sec" >/dev/null 2>&1
minisign -S -s "$work/key.sec" -m "$work/package.msi" -x "$work/package.msi.minisig" >/dev/null 2>&1
base64 -w0 "$work/key.pub" >"$work/pub.b64"
base64 -w0 "$work/package.msi.minisig" >"$work/sig.b64"
package_bytes=$(stat -c %s "$work/package.msi")

exec 3< <("$bench" serve "$work/package.msi")
server=$!
read -r -u 3 port
url="http://127.0.0.1:$port/package"

now_s() { date +%s.%N; }
minimum() { sort -g | head -1; }
curl_s=() transfer_s=() ours_s=() ours_kib=() chunked_kib=() sodium_s=() verify_s=()
for _ in $(seq "$rounds"); do
  start=$(now_s)
  curl -s -o /dev/null "$url"
  curl_s+=("$(echo "$(now_s) - $start" | bc -l)")
  # All are timed as whole processes, start-up included.
  start=$(now_s)
  read -r _ _ bytes _ < <("$bench" transfer "$url")
  transfer_s+=("$(echo "$(now_s) - $start" | bc -l)")
  [[ "$bytes" == "$package_bytes" ]] || { echo "transfer returned $bytes bytes" >&2; exit 1; }
  start=$(now_s)
  read -r _ kib bytes _ < <("$bench" download "$url" "$work/sig.b64" "$work/pub.b64")
  ours_s+=("$(echo "$(now_s) - $start" | bc -l)") ours_kib+=("$kib")
  [[ "$bytes" == "$package_bytes" ]] || { echo "download returned $bytes bytes" >&2; exit 1; }
  read -r _ kib bytes _ < <("$bench" download "http://127.0.0.1:$port/chunked" "$work/sig.b64" "$work/pub.b64")
  chunked_kib+=("$kib")
  [[ "$bytes" == "$package_bytes" ]] || { echo "chunked download returned $bytes bytes" >&2; exit 1; }
done
for _ in $(seq "$rounds"); do
  read -r ours floor < <("$bench" verify "$work/package.msi" "$work/sig.b64" "$work/pub.b64")
  verify_s+=("$ours") sodium_s+=("$floor")
done

report() {  # report NAME OURS FLOOR
  printf '%s: ratio %.3f (ours %.3f, floor %.3f)\n' "$1" "$(echo "$2 / $3" | bc -l)" "$2" "$3"
}
verify_ours=$(printf '%s\n' "${verify_s[@]}" | minimum)
verify_floor=$(printf '%s\n' "${sodium_s[@]}" | minimum)
memory_ours=$(echo "$(printf '%s\n' "${ours_kib[@]}" | sort -n | tail -1) / 1024" | bc -l)
memory_chunked=$(echo "$(printf '%s\n' "${chunked_kib[@]}" | sort -n | tail -1) / 1024" | bc -l)
memory_floor=$(echo "$package_bytes / 1048576" | bc -l)
transfer_ours=$(printf '%s\n' "${transfer_s[@]}" | minimum)
pipeline_ours=$(printf '%s\n' "${ours_s[@]}" | minimum)
curl_alone=$(printf '%s\n' "${curl_s[@]}" | minimum)
pipeline_floor=$(printf '%s\n%s\n' "$curl_alone" "$verify_floor" | sort -g | tail -1)
echo "package: $size_mib MiB, best of $rounds rounds; times in seconds, memory in MiB"
echo "curl alone $curl_alone, libsodium hash and verification in memory $verify_floor"
report update_verify "$verify_ours" "$verify_floor"
report update_peak_memory "$memory_ours" "$memory_floor"
report update_peak_memory_chunked "$memory_chunked" "$memory_floor"
report update_pipeline "$pipeline_ours" "$pipeline_floor"
report update_download "$transfer_ours" "$curl_alone"
