import { describe, expect, it, vi } from 'vitest';
import { errorText, nextRenderId, renderDiagram } from './mermaid';

const library = vi.hoisted(() => {
  let running = 0;
  return {
    maxRunning: 0,
    initialize: vi.fn(),
    render: vi.fn(async (id: string, code: string) => {
      running++;
      library.maxRunning = Math.max(library.maxRunning, running);
      await new Promise((resolve) => setTimeout(resolve, 1));
      running--;
      if (code === 'bad') throw new Error('Parse error');
      return { svg: `<svg id="${id}"></svg>` };
    }),
  };
});
vi.mock('mermaid', () => ({ default: library }));

describe('rendering diagrams', () => {
  it('initialises Mermaid once, strictly, and renders one diagram at a time under fresh ids', async () => {
    const results = await Promise.allSettled([renderDiagram('a'), renderDiagram('bad'), renderDiagram('a')]);
    expect(library.initialize).toHaveBeenCalledTimes(1);
    expect(library.initialize).toHaveBeenCalledWith({
      startOnLoad: false,
      theme: 'default',
      securityLevel: 'strict',
      fontFamily: 'inherit',
      suppressErrorRendering: true,
    });
    expect(library.maxRunning).toBe(1);
    expect(results.map((r) => r.status)).toEqual(['fulfilled', 'rejected', 'fulfilled']);
    const ids = library.render.mock.calls.map(([id]) => id);
    expect(new Set(ids).size).toBe(3);
    for (const id of ids) expect(id).toMatch(/^mermaid-\d+-\d+$/);
  });

  it('skips a render whose view has gone by its turn', async () => {
    library.render.mockClear();
    expect(await renderDiagram('a', () => false)).toBeNull();
    expect(library.render).not.toHaveBeenCalled();
  });

  it('counts ids on and reads errors as their message or their text', () => {
    const [a, b] = [nextRenderId(), nextRenderId()];
    expect(Number(b.split('-')[2])).toBe(Number(a.split('-')[2]) + 1);
    expect(errorText(new Error('Parse error on line 2'))).toBe('Parse error on line 2');
    expect(errorText('plain failure')).toBe('plain failure');
  });
});
