// Shell facilities the page calls directly (not among the vault commands).
import { request } from './transport';

export function facility<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return request<T>('facility', { name, args });
}

/** The application's version, as built into the shell. */
export function appVersion(): Promise<string> {
  return facility<string>('app.version');
}

/** Tells the shell that the first screen is on display. */
export function reportReady(): Promise<null> {
  return facility<null>('app.ready');
}
