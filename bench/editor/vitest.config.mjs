// Runs the editor benchmark with the page's dependencies; see 1-note-250k.bench.ts for the command.
import { fileURLToPath } from 'node:url';

export default {
  root: fileURLToPath(new URL('../../ui', import.meta.url)),
  test: {
    dir: fileURLToPath(new URL('.', import.meta.url)),
    include: ['**/*.bench.ts'],
    environment: 'happy-dom',
    globals: true,
    testTimeout: 3_600_000,
    // Log lines as they come, so a long run shows its progress.
    disableConsoleIntercept: true,
    // One document at a time, each in a fresh process, for clean timings and bounded memory.
    fileParallelism: false,
    pool: 'forks',
  },
};
