// One suggestion: guard, prompt, request, clean-up of the answer and the status line.
import { failureMessage, noSuggestionMessage, type StatusReporter } from './aiStatus';
import { buildPrompt } from './prompts';
import { ProviderError } from './providerError';
import { providerAddress, requestCompletion, TABLE_ENDPOINTS, type AiSettings, type ProviderEndpoints } from './requests';
import { currentWord, type WritingContext } from './writingContext';

export interface SuggestOptions {
  report: StatusReporter;
  /** The four fixed provider addresses (tests point them at a local server). */
  endpoints?: ProviderEndpoints;
  /** A provider that has not answered by then counts as failed. */
  timeoutMs?: number;
}

export const DEFAULT_TIMEOUT_MS = 30_000;

/**
 * The model's answer as it will be shown, or null for none. A model that starts with the word
 * being typed (two characters or more, any case) has that word taken off again.
 */
export function postProcess(result: string, word: string): string | null {
  let text = result;
  if (text === '') return null;
  if (word.length >= 2 && text.toLowerCase().startsWith(word.toLowerCase())) text = text.slice(word.length);
  return text.trim() === '' ? null : text;
}

/** Aborts when either signal does; `release` drops the listeners again. */
function eitherSignal(a: AbortSignal, b: AbortSignal): { signal: AbortSignal; release: () => void } {
  const both = new AbortController();
  const abort = () => both.abort();
  if (a.aborted || b.aborted) both.abort();
  a.addEventListener('abort', abort);
  b.addEventListener('abort', abort);
  return {
    signal: both.signal,
    release: () => {
      a.removeEventListener('abort', abort);
      b.removeEventListener('abort', abort);
    },
  };
}

/** The message without the key, should a server have echoed it back. */
function safeMessage(err: unknown, apiKey: string): string {
  const message = err instanceof Error ? err.message : String(err);
  return apiKey ? message.split(apiKey).join('[key]') : message;
}

/**
 * Asks the configured provider for a suggestion. `superseded` aborts the request silently; every
 * other failure is logged and shown on the status line. Never throws.
 */
export async function fetchSuggestion(
  settings: AiSettings,
  context: WritingContext,
  superseded: AbortSignal,
  options: SuggestOptions,
): Promise<string | null> {
  const endpoints = options.endpoints ?? TABLE_ENDPOINTS;
  if (!settings.apiKey || !providerAddress(settings, endpoints)) return null;
  options.report(null);
  const timeoutMs = options.timeoutMs ?? DEFAULT_TIMEOUT_MS;
  const deadline = new AbortController();
  const timer = setTimeout(() => deadline.abort(), timeoutMs);
  const { signal, release } = eitherSignal(superseded, deadline.signal);
  try {
    const result = await requestCompletion(settings, buildPrompt(context), signal, endpoints);
    if (superseded.aborted) return null;
    const text = postProcess(result, currentWord(context.before));
    options.report(text === null ? noSuggestionMessage(settings.model) : null);
    return text;
  } catch (err) {
    if (superseded.aborted) return null;
    const error = deadline.signal.aborted ? new ProviderError(`No answer within ${timeoutMs / 1000} s`) : err;
    console.warn('[GhostText] API error:', safeMessage(error, settings.apiKey));
    options.report(failureMessage(settings.model, error instanceof ProviderError ? error.status : undefined));
    return null;
  } finally {
    clearTimeout(timer);
    release();
  }
}
