#pragma once
// The stock-posting procedures. Each runs as a command in the procedure
// frame: it takes the caller's variables by reference and hands its results
// back by assigning to them. Numbers are the runtime's numbers (double),
// texts are padded to their width where a procedure assigns them.

#include <string>

#include "platform/base/date.h"
#include "platform/runtime/run_context.h"

namespace quelvo {

// Posts one stock movement: the movement row, the product's last-purchase
// figures, pending lots and pallets, container-account transfers. Changes
// lin, prod, costo, documo, depo, cant, bultos, cmn, cmo and cus as the
// posting rules say; never commits itself (its lot and transfer postings do).
void PStock2015(RunContext& ctx, double& lin, std::string& sist, std::string& crit, double& prod, double& costo,
                double& documo, Date& fecha, double& depo, double& cant, double& bultos, std::string& tip, double& nro,
                double& cuenta, double& cmn, double& cmo, double& cus);

// Posts the pending lot and pallet allocations of one movement line, then
// commits. Changes none of its arguments.
void PActLotes(RunContext& ctx, std::string& sist, std::string& tip, double& nro, double& cuenta, double& lin,
               double& depo, double& cant, Date& fecha);

// Writes the "TRA" origin and/or destination row of a container-account
// transfer, raises lin by one after an origin row, then commits.
void PStkTras(RunContext& ctx, std::string& stkmtip, double& stkmnro, double& lin, double& prod, Date& fecha,
              std::string& origcl, double& orignr, std::string& destcl, double& destnr, double& cant);

// ret = imp converted from currency morig to mdest on fecha through the US
// dollar rate; 0 when no usable rate is found. crit[0] '=' asks for that
// day's rate only; crit[1] 'C' or 'V' chooses the column of the dollar rate.
void PXchange(RunContext& ctx, double& imp, double& morig, double& mdest, Date& fecha, std::string& crit, double& ret);

// cod_mo = the currency of the heading of imputation cod_im, or 1.
void PGetMone(RunContext& ctx, double& cod_im, double& cod_mo);

// ucod = the user code of this workstation when LOGIN knows it; unom = the
// name of the user whose code ucod then holds, when USUARI has it.
void PGetUsua(RunContext& ctx, double& ucod, std::string& unom);

// es = 1 when the first customer's row ("DRV", 1) exists, else 0.
void PesDravo(RunContext& ctx, double& es);
// es = 1 when the second customer's row ("ULMN", 1) exists, else 0.
void PesUlmen(RunContext& ctx, double& es);
// es = 1 when the first customer's row has a colour date on or before today.
void PhayColor(RunContext& ctx, double& es);

}  // namespace quelvo
