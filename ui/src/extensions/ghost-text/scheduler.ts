// When to ask: a pause of `debounceMs` after the last change of the document, with a collapsed
// selection and enough text before the cursor. A newer change aborts the request in flight, and
// an answer is shown only where the cursor still stands in the document it was asked about.
import type { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import type { EditorView } from '@tiptap/pm/view';
import type { StatusReporter } from './aiStatus';
import { ghostTextKey, type GhostMeta } from './ghostState';
import type { AiSettings, ProviderEndpoints } from './requests';
import { fetchSuggestion } from './suggest';
import { splitAtCursor } from './writingContext';

export interface SchedulerOptions {
  debounceMs: number;
  settings: () => AiSettings;
  report: StatusReporter;
  endpoints?: ProviderEndpoints;
  timeoutMs?: number;
  /** Asks for one suggestion; the provider request unless a test stands in for it. */
  suggest?: typeof fetchSuggestion;
}

/** Text before the cursor, trimmed, must be at least this long to be worth a request. */
export const MIN_CONTEXT = 10;

const active = (s: AiSettings) => s.enabled && s.apiKey !== '';

export class SuggestionScheduler {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private inFlight: AbortController | null = null;
  private stopped = false;

  constructor(
    private readonly view: EditorView,
    private readonly editor: Editor,
    private readonly options: SchedulerOptions,
  ) {}

  /** After every state update of the view. */
  afterUpdate(previous: PMNode, current: PMNode): void {
    if (this.stopped || !active(this.options.settings()) || previous.eq(current)) return;
    this.cancel();
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.ask();
    }, this.options.debounceMs);
  }

  /** The editor goes away: nothing more is asked or shown. */
  stop(): void {
    this.stopped = true;
    this.cancel();
  }

  private cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.inFlight?.abort();
    this.inFlight = null;
  }

  /**
   * Suggestions are for someone writing: a document loaded into an editor nobody is typing in
   * (a file opened from the tree, a tab switch) asks nothing, and so never draws ghost text the
   * user has not seen where a later Tab would put it.
   */
  private isWriting(): boolean {
    return this.editor.isEditable && this.view.hasFocus();
  }

  private async ask(): Promise<void> {
    const settings = this.options.settings();
    const { state } = this.view;
    if (this.stopped || !active(settings) || !state.selection.empty || !this.isWriting()) return;
    const pos = state.selection.from;
    const doc = state.doc;
    const context = splitAtCursor(doc, pos);
    if (context.before.trim().length < MIN_CONTEXT) return;

    const request = new AbortController();
    this.inFlight = request;
    const suggest = this.options.suggest ?? fetchSuggestion;
    const suggestion = await suggest(settings, context, request.signal, this.options);
    if (this.inFlight === request) this.inFlight = null;
    if (suggestion === null || request.signal.aborted || this.stopped) return;
    const now = this.view.state;
    if (!now.selection.empty || now.selection.from !== pos || !now.doc.eq(doc)) return;
    this.view.dispatch(now.tr.setMeta(ghostTextKey, { suggestion, pos } satisfies GhostMeta));
  }
}
