// The parts of Citation.js the differential test uses; the package ships no types.
declare module '@citation-js/core' {
  export const plugins: {
    input: {
      chain(input: unknown, options: { target: string; generateGraph?: boolean }): unknown;
      data(input: unknown, type: string): unknown;
    };
  };
}
declare module '@citation-js/plugin-bibtex';
declare module '@citation-js/plugin-ris';
