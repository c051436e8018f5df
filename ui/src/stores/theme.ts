// Applying the chosen theme to the document root, and following the system's colour scheme
// while the theme is "system".
import type { StoreApi } from 'zustand/vanilla';

export type Theme = 'light' | 'dark' | 'sepia' | 'system';
export type AppliedTheme = Exclude<Theme, 'system'>;

export const DARK_QUERY = '(prefers-color-scheme: dark)';

type MatchMedia = (query: string) => Pick<MediaQueryList, 'matches' | 'addEventListener' | 'removeEventListener'>;

function systemMedia(): MatchMedia | null {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? (q) => window.matchMedia(q) : null;
}

export function resolveTheme(theme: Theme, matchMedia: MatchMedia | null = systemMedia()): AppliedTheme {
  if (theme !== 'system') return theme;
  return matchMedia?.(DARK_QUERY).matches ? 'dark' : 'light';
}

export function applyTheme(theme: Theme, matchMedia: MatchMedia | null = systemMedia()): void {
  if (typeof document === 'undefined') return;
  document.documentElement.setAttribute('data-theme', resolveTheme(theme, matchMedia));
}

/**
 * Applies the store's theme now and keeps it applied: on every change of the theme, and on
 * every change of the system scheme while the theme is "system". Returns the function that stops.
 */
export function followTheme<S extends { theme: Theme }>(
  store: StoreApi<S>,
  matchMedia: MatchMedia | null = systemMedia(),
): () => void {
  const query = matchMedia?.(DARK_QUERY) ?? null;
  const onScheme = () => applyTheme(store.getState().theme, matchMedia);
  let listening = false;
  const sync = (theme: Theme) => {
    applyTheme(theme, matchMedia);
    const want = theme === 'system' && query !== null;
    if (want && !listening) query.addEventListener('change', onScheme);
    if (!want && listening) query?.removeEventListener('change', onScheme);
    listening = want;
  };
  sync(store.getState().theme);
  const stop = store.subscribe((state, previous) => {
    if (state.theme !== previous.theme) sync(state.theme);
  });
  return () => {
    stop();
    if (listening) query?.removeEventListener('change', onScheme);
    listening = false;
  };
}
