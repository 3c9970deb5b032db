// Backup file naming.

const two = (n: number) => String(n).padStart(2, "0");

/** "korvel-backup-YYYYMMDD-HHMMSS.tar.gz" in local time. */
export function backupFileName(now: Date): string {
  const date = `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}`;
  const time = `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  return `korvel-backup-${date}-${time}.tar.gz`;
}
