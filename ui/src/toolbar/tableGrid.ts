// The table grid of the "⊞ ▾" menu: 6 × 6 cells, the first r rows and c columns lit.

export const GRID_SIZE = 6;

export interface GridHover {
  rows: number;
  cols: number;
}

export const NO_HOVER: GridHover = { rows: 0, cols: 0 };

export function gridLabel(hover: GridHover): string {
  return hover.rows === 0 || hover.cols === 0 ? 'Select size' : `${hover.rows} × ${hover.cols}`;
}

/** Whether the cell in `row` and `col` (from 1) is lit. */
export function cellLit(hover: GridHover, row: number, col: number): boolean {
  return row <= hover.rows && col <= hover.cols;
}
