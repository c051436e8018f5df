// A provider's failure as the user may read it: a short message, never a raw response body.

/** A failed request, with the HTTP status when the provider answered one. */
export class ProviderError extends Error {
  readonly status: number | undefined;

  constructor(message: string, status?: number) {
    super(message);
    this.name = 'ProviderError';
    this.status = status;
  }
}

const MAX_MESSAGE = 200;

/**
 * The `message` of a provider's `error` object (or an `error` given as plain text, as some
 * compatible servers answer), else "HTTP " and the status.
 */
export function errorMessageFrom(body: unknown, status: number): string {
  const error = typeof body === 'object' && body !== null ? (body as { error?: unknown }).error : undefined;
  const message =
    typeof error === 'string' ? error : typeof error === 'object' && error !== null ? (error as { message?: unknown }).message : undefined;
  if (typeof message !== 'string' || message.trim() === '') return `HTTP ${status}`;
  const text = message.trim().replace(/\s+/g, ' ');
  return text.length > MAX_MESSAGE ? `${text.slice(0, MAX_MESSAGE - 1)}…` : text;
}

/** The error of a response whose status is not a success. */
export async function errorFromResponse(response: Response): Promise<ProviderError> {
  let body: unknown;
  try {
    body = JSON.parse(await response.text());
  } catch {
    body = undefined;
  }
  return new ProviderError(errorMessageFrom(body, response.status), response.status);
}
