#!/usr/bin/env bash
# setup.sh waits for a package lock another package manager holds, with a limit, instead of
# failing at once: apt-get stands in, holding the lock until the time it was told to wait.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
# Every package missing; apt-get fails as the real one does on a held lock unless it was given
# a lock timeout, which it records.
printf '#!/usr/bin/env bash\nexit 1\n' > "$work/bin/dpkg-query"
cat > "$work/bin/apt-get" <<STUB
#!/usr/bin/env bash
echo "apt-get \$*" >> "$work/calls"
for a in "\$@"; do
  case "\$a" in DPkg::Lock::Timeout=*) exit 0 ;; esac
done
echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1234 (unattended-upgr)" >&2
exit 100
STUB
printf '#!/usr/bin/env bash\n"$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin"/*
fail=0
PATH="$work/bin:$PATH" SONODESK_APT_LOCK_SECONDS=42 bash "$root/scripts/setup.sh" >/dev/null 2>&1 ||
  { echo "setup.sh failed on a held lock: $(cat "$work/calls" 2>/dev/null)"; fail=1; }
grep -q 'install' "$work/calls" 2>/dev/null || { echo "setup.sh installed nothing"; fail=1; }
if grep -v 'DPkg::Lock::Timeout=42' "$work/calls"; then
  echo "an apt-get call above does not wait for the lock"
  fail=1
fi
exit $fail
