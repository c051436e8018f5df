// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { renderErrorText, showFatal, uncaughtErrorText, unhandledRejectionText } from './errorDisplay';

describe('error display', () => {
  it('replaces the whole body with the red error text', () => {
    document.body.innerHTML = '<div id="root"><p>app</p></div>';
    showFatal('JS Error: boom');
    expect(document.body.children).toHaveLength(1);
    const pre = document.body.firstElementChild as HTMLElement;
    expect(pre.tagName).toBe('PRE');
    expect(pre.textContent).toBe('JS Error: boom');
    expect(pre.style.padding).toBe('2em');
  });

  it('builds the three texts with the source position and the stack when there is one', () => {
    const error = new Error('bad');
    const uncaught = uncaughtErrorText({ message: 'bad', filename: 'app.js', lineno: 3, colno: 9, error });
    expect(uncaught.startsWith('JS Error: bad\nSource: app.js:3:9\nError: bad')).toBe(true);
    expect(unhandledRejectionText('plain reason')).toBe('Unhandled Promise: plain reason');
    expect(renderErrorText(error).startsWith('Render Error: Error: bad\n')).toBe(true);
  });
});
