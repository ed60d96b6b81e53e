// node-pkware driven from the cross-check script, through its whole-buffer
// API. Reads jobs from a file, one a line, and runs them all in one process:
//   implode IN OUT binary|ascii 1024|2048|4096
//   explode IN OUT
// A job that throws leaves no OUT and prints "failed: LINE".
import { readFileSync, writeFileSync } from 'node:fs';
import { implode, explode } from 'node-pkware/simple';

const sizes = { 1024: 'small', 2048: 'medium', 4096: 'large' };
for (const line of readFileSync(process.argv[2], 'utf8').split('\n')) {
  const [op, inName, outName, mode, dict] = line.trim().split(/\s+/);
  if (!op) continue;
  try {
    const data = readFileSync(inName);
    const input = data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength);
    const result = op === 'implode' ? implode(input, mode, sizes[dict]) : explode(input);
    writeFileSync(outName, Buffer.from(result));
  } catch (e) {
    console.log(`failed: ${line.trim()} (${e.name})`);
  }
}
