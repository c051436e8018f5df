// Runs the round-trip measurement with the page's dependencies; see roundtrip.bench.ts for the command.
import { fileURLToPath } from 'node:url';

export default {
  root: fileURLToPath(new URL('../../ui', import.meta.url)),
  test: {
    dir: fileURLToPath(new URL('.', import.meta.url)),
    include: ['**/*.bench.ts'],
    environment: 'happy-dom',
    globals: true,
    testTimeout: 3_600_000,
    disableConsoleIntercept: true,
  },
};
