import { useEffect, useRef, useState } from 'react';
import { invoke, type SearchFileResult } from '../bridge';
import { createTickets, SEARCH_DELAY_MS, shouldSearch } from './searchModel';

export type SearchCall = (vaultPath: string, query: string, caseSensitive: boolean) => Promise<SearchFileResult[]>;

const shellSearch: SearchCall = (vaultPath, query, caseSensitive) => invoke('search_vault', { vaultPath, query, caseSensitive });

export interface VaultSearch {
  results: SearchFileResult[];
  searching: boolean;
}

/**
 * Searches the vault 300 ms after the last change of the query, the case flag or the vault. The
 * query goes to the shell exactly as typed. Results stay until the newest search answers; answers
 * to older searches are dropped.
 */
export function useVaultSearch(vaultPath: string | null, query: string, caseSensitive: boolean, search: SearchCall = shellSearch): VaultSearch {
  const [state, setState] = useState<VaultSearch>({ results: [], searching: false });
  const tickets = useRef(createTickets());

  useEffect(() => {
    const timer = setTimeout(() => {
      const t = tickets.current;
      if (!shouldSearch(vaultPath, query)) {
        t.drop();
        setState({ results: [], searching: false });
        return;
      }
      const ticket = t.take();
      setState((s) => ({ ...s, searching: true }));
      search(vaultPath, query, caseSensitive).then(
        (results) => {
          if (t.isNewest(ticket)) setState({ results, searching: false });
        },
        (err: unknown) => {
          console.error('Vault search failed:', err);
          if (t.isNewest(ticket)) setState({ results: [], searching: false });
        },
      );
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [vaultPath, query, caseSensitive, search]);

  // Answers that arrive after the panel went away are not applied.
  useEffect(() => {
    const t = tickets.current;
    return () => t.drop();
  }, []);

  return state;
}
