// Reads requests, one a line, and answers each on its own line:
//   "valid TEXT" -> "1" when TEXT is a strict semantic version, else "0"
//   "cmp A B"    -> "-1", "0" or "1", the precedence of A against B
const fs = require('node:fs');
const semver = require('semver');

const answers = fs
  .readFileSync(process.argv[2], 'utf8')
  .split('\n')
  .filter((line) => line.length > 0)
  .map((line) => {
    const [op, a, b] = line.split(' ');
    if (op === 'valid') {
      // The strict parser takes neither a leading "v"/"=" nor blanks; only such texts are asked.
      return semver.valid(a) !== null && new semver.SemVer(a).raw === a ? '1' : '0';
    }
    return String(semver.compare(a, b));
  });
process.stdout.write(answers.join('\n') + '\n');
