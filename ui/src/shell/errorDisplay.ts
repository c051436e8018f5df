// The last resort: an error nobody caught replaces the whole page with its text, so that a
// broken start shows something a user can report instead of an empty window.

function withStack(text: string, err: unknown): string {
  const stack = err instanceof Error ? err.stack : undefined;
  return stack ? `${text}\n${stack}` : text;
}

export function showFatal(text: string, doc: Document = document): void {
  const pre = doc.createElement('pre');
  pre.className = 'fatal-error';
  pre.style.cssText = 'color:#c00;padding:2em;white-space:pre-wrap;word-break:break-word;margin:0;';
  pre.textContent = text;
  doc.body.replaceChildren(pre);
}

export function uncaughtErrorText(e: Pick<ErrorEvent, 'message' | 'filename' | 'lineno' | 'colno' | 'error'>): string {
  return withStack(`JS Error: ${e.message}\nSource: ${e.filename}:${e.lineno}:${e.colno}`, e.error);
}

export function unhandledRejectionText(reason: unknown): string {
  return withStack(`Unhandled Promise: ${String(reason)}`, reason);
}

export function renderErrorText(err: unknown): string {
  return withStack(`Render Error: ${String(err)}`, err);
}

export function installErrorHandlers(win: Window = window): void {
  win.addEventListener('error', (e) => showFatal(uncaughtErrorText(e), win.document));
  win.addEventListener('unhandledrejection', (e) => showFatal(unhandledRejectionText(e.reason), win.document));
}
