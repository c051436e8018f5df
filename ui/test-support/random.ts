// The one seeded generator of the tests and benchmarks: the same seed always gives the same
// numbers in [0, 1). It lives with the benchmarks' note blocks, plain JavaScript that Node
// scripts load as it is.
export { random as seededRandom } from '../../bench/editor/blocks.mjs';

export type Random = () => number;
