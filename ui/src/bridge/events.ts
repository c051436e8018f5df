import { facility } from './facilities';

// Events pushed by the shell. The shell calls window.__dravoEmit(name, payload); listeners
// registered with listen() receive the payload. An event that arrives before anyone listens to
// its name (open-file can beat the first render) is kept and handed to the first listener.

export type EventHandler<T> = (payload: T) => void;

const listeners = new Map<string, Set<EventHandler<unknown>>>();
const undelivered = new Map<string, unknown[]>();
const MAX_UNDELIVERED = 32;

/** What arrived from the shell and when (ms since the page started), newest last; for diagnosis. */
export interface ReceivedEvent {
  name: string;
  payload: unknown;
  at: number;
}
const received: ReceivedEvent[] = [];
const MAX_RECEIVED = 64;

export function receivedEvents(): readonly ReceivedEvent[] {
  return received;
}

function record(name: string, payload: unknown): void {
  received.push({ name, payload, at: typeof performance === 'undefined' ? 0 : performance.now() });
  if (received.length > MAX_RECEIVED) received.shift();
}

export function dispatchEvent(name: string, payload: unknown): void {
  const set = listeners.get(name);
  if (!set || set.size === 0) {
    const queue = undelivered.get(name) ?? [];
    if (queue.length < MAX_UNDELIVERED) queue.push(payload);
    undelivered.set(name, queue);
    return;
  }
  for (const handler of [...set]) {
    try {
      handler(payload);
    } catch (err) {
      console.error(`Listener for ${name} failed:`, err);
    }
  }
}

/** Subscribes to a shell event; returns the function that unsubscribes. */
export function listen<T>(name: string, handler: EventHandler<T>): () => void {
  let set = listeners.get(name);
  if (!set) {
    set = new Set();
    listeners.set(name, set);
  }
  set.add(handler as EventHandler<unknown>);
  const queued = undelivered.get(name);
  if (queued) {
    undelivered.delete(name);
    for (const payload of queued) dispatchEvent(name, payload);
  }
  return () => {
    set.delete(handler as EventHandler<unknown>);
  };
}

/** Forgets every listener and queued event (tests only). */
export function resetEvents(): void {
  listeners.clear();
  undelivered.clear();
  received.length = 0;
}

declare global {
  interface Window {
    __dravoEmit?: (name: string, payload: unknown) => void;
    __dravoEvents?: () => readonly ReceivedEvent[];
  }
}

if (typeof window !== 'undefined') {
  window.__dravoEmit = (name: string, payload: unknown) => {
    record(name, payload);
    dispatchEvent(name, payload);
  };
  window.__dravoEvents = receivedEvents;
}

// Tell the shell that events can be delivered now; it holds them until then.
if (typeof window !== 'undefined' && (window as unknown as { webkit?: unknown }).webkit) {
  facility('bridge.ready').catch((err: unknown) => console.error('Failed to announce the bridge:', err));
}
