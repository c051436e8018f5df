import type { MathfieldElement } from 'mathlive';

let loading: Promise<typeof MathfieldElement> | null = null;

/**
 * The formula editor element, loaded on first use. Its fonts and key sounds
 * are served by the page itself under /mathlive, set before the first field
 * exists.
 */
export function loadMathfield(): Promise<typeof MathfieldElement> {
  loading ??= import('mathlive').then(({ MathfieldElement }) => {
    MathfieldElement.fontsDirectory = '/mathlive/fonts';
    MathfieldElement.soundsDirectory = '/mathlive/sounds';
    return MathfieldElement;
  });
  loading.catch(() => {
    loading = null;
  });
  return loading;
}
