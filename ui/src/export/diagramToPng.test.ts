// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { displaySize, flattenForeignObjects, setRootSize, svgSize } from './diagramToPng';

describe('diagram picture size', () => {
  it.each([
    ['<svg viewBox="0 0 1248 400" width="100%"></svg>', { width: 1248, height: 400 }],
    ['<svg viewBox="0,0,300,200"></svg>', { width: 300, height: 200 }],
    ['<svg viewBox="0 0 0 0"></svg>', { width: 800, height: 600 }],
    ['<svg width="320" height="100"></svg>', { width: 320, height: 100 }],
    ['<svg></svg>', { width: 800, height: 600 }],
  ])('%s', (svg, size) => {
    expect(svgSize(svg)).toEqual(size);
  });

  it('caps the display width at 624 with the height in proportion', () => {
    expect(displaySize({ width: 1248, height: 401 })).toEqual({ width: 624, height: 201 });
    expect(displaySize({ width: 600, height: 300 })).toEqual({ width: 600, height: 300 });
  });

  it('sets the root width and height, replacing or adding them', () => {
    expect(setRootSize('<svg width="100%" viewBox="0 0 5 5"><rect width="1"/></svg>', 5, 6)).toBe(
      '<svg height="6" width="5" viewBox="0 0 5 5"><rect width="1"/></svg>',
    );
    expect(setRootSize('<svg><g/></svg>', 7, 8)).toBe('<svg height="8" width="7"><g/></svg>');
  });
});

describe('HTML labels become SVG text', () => {
  const svg = (label: string, style = '') =>
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100"><style>.lbl { fill: red; }</style>` +
    `<g class="lbl"><foreignObject x="10" y="20" width="100" height="40"><div xmlns="http://www.w3.org/1999/xhtml" style="${style}">${label}</div></foreignObject></g></svg>`;

  it('leaves an SVG without foreign objects unchanged', () => {
    const plain = '<svg viewBox="0 0 1 1"><rect/></svg>';
    expect(flattenForeignObjects(plain)).toBe(plain);
  });

  it('centres a one-line label in its box with the label style', () => {
    const out = flattenForeignObjects(svg('Start', 'font-size: 18px; color: rgb(0, 0, 255); text-align: left'));
    expect(out).not.toContain('foreignObject');
    const doc = new DOMParser().parseFromString(out, 'image/svg+xml');
    const text = doc.querySelector('text')!;
    expect(text.getAttribute('x')).toBe('60');
    expect(text.getAttribute('y')).toBe('40');
    expect(text.getAttribute('font-size')).toBe('18');
    expect(text.getAttribute('text-anchor')).toBe('start');
    expect(text.getAttribute('dominant-baseline')).toBe('central');
    expect(text.textContent).toBe('Start');
  });

  it('writes several lines as spaced tspans centred on the box', () => {
    const out = flattenForeignObjects(svg('one\n  two  \n\nthree'));
    const doc = new DOMParser().parseFromString(out, 'image/svg+xml');
    const spans = Array.from(doc.querySelectorAll('tspan'));
    expect(spans.map((s) => s.textContent)).toEqual(['one', 'two', 'three']);
    const ys = spans.map((s) => Number(s.getAttribute('y')));
    expect(ys[1]).toBeCloseTo(40);
    expect(ys[2] - ys[1]).toBeCloseTo(14 * 1.2);
    expect(doc.querySelector('text')!.getAttribute('text-anchor')).toBe('middle');
  });
});
